// The settings dialog as others open it, and its connection form's save.
export { saveDirectSettings, showOwnNick } from './connection-form.js';
export { hideSettings, openSettings } from './settings-dialog.js';
