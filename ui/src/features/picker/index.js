// The emote picker beside the input line; an open picker follows a new catalogue.
import { subscribe } from '../../model/changes.js';
import { attachEmotePicker, renderEmoteGrid } from './emote-picker.js';

export { closePicker } from './emote-picker.js';

const pickerOpen = () => document.getElementById('emotePicker')?.hidden === false;

export function attachPicker() {
  attachEmotePicker();
  subscribe('emotes', function redrawOpenPicker() {
    if (pickerOpen()) renderEmoteGrid();
  });
}
