// The settings dialog: its setting up and the applying of the saved record at
// start, opening it from elsewhere, and its connection form's save.
export { saveDirectSettings, showOwnNick } from './connection-form.js';
export { applySettings, hideSettings, openSettings, setupSettingsDialog } from './settings-dialog.js';
