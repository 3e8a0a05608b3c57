// The about and update pane of the settings dialog.
export { initUpdates } from './update-pane.js';
