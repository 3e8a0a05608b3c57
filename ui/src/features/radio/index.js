// The radio header's start and its poll on demand.
export { pollRadioNow, startRadioStatus } from './radio-header.js';
