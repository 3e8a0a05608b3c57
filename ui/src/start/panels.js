// Wires the greeting box, the about and update pane and the emote picker into
// the page once the settings are loaded and the input line is attached.
import { subscribe } from '../model/changes.js';
import { attachGreetingBox } from '../features/greeting/greeting-box.js';
import { initUpdates } from '../features/updates/update-pane.js';
import { attachEmotePicker, renderEmoteGrid } from '../features/picker/emote-picker.js';

const pickerOpen = () => document.getElementById('emotePicker')?.hidden === false;

// `systemLine(text)` adds a line to the current channel.
export function attachPanels({ systemLine }) {
  attachGreetingBox({ addSystemLine: systemLine });
  initUpdates({ systemLine });
  attachEmotePicker();
  subscribe('emotes', function redrawOpenPicker() {
    if (pickerOpen()) renderEmoteGrid();
  });
}
