// The settings dialog as others open it, its connection form's save, the
// preview and the segmented controls other panes reuse.
export { saveDirectSettings, showOwnNick } from './connection-form.js';
export { updatePreview } from './preview.js';
export { setupSegmentedControls, syncSegmentedControls } from './segmented.js';
export { hideSettings, openSettings } from './settings-dialog.js';
