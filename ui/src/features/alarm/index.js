// The alarm's settings pane, as the settings dialog embeds it.
export { populateAlarmControls, readAlarmControls, setupAlarmPane } from './alarm-pane.js';
