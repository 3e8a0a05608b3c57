// Button bars in place of option lists, as the settings dialog, the quick media
// switches and the update pane use them.
export { setupSegmentedControls, syncSegmentedControls } from './segmented.js';
