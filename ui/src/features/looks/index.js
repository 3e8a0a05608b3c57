// Applying a colour scheme and the accent helpers the settings controls use.
export { HEX_COLOR, autoSecondAccent } from './accent.js';
export { applyTheme, readThemeDraft } from './apply-theme.js';
