// Wires the greeting box, the about and update pane and the emote picker into
// the page once the settings are loaded and the input line is attached.
import { setUserMenuHooks } from '../features/menus/user-menu.js';
import { setSendHooks } from '../features/input/send.js';
import { setEmoteHooks } from '../features/emotes/emote-loader.js';
import { attachGreetingBox, openGrussboxModal } from '../features/greeting/greeting-box.js';
import { initUpdates } from '../features/updates/update-pane.js';
import { attachEmotePicker, closePicker, renderEmoteGrid } from '../features/picker/emote-picker.js';

const pickerOpen = () => document.getElementById('emotePicker')?.hidden === false;

// `systemLine(text)` adds a line to the current channel.
export function attachPanels({ systemLine }) {
  attachGreetingBox({ addSystemLine: systemLine });
  setUserMenuHooks({ openGreetingBox: (text) => openGrussboxModal(text) });
  initUpdates({ systemLine });
  attachEmotePicker();
  setSendHooks({ hidePicker: () => closePicker() });
  setEmoteHooks({
    catalogueApplied() {
      if (pickerOpen()) renderEmoteGrid();
    },
  });
}
