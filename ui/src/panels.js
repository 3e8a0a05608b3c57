// Wires the greeting box, the about and update pane and the emote picker into
// the page once the settings are loaded and the input line is attached.
import { setUserMenuHooks } from './menus/user-menu.js';
import { setSendHooks } from './input/send.js';
import { setEmoteHooks } from './format/emote-loader.js';
import { attachGreetingBox, openGrussboxModal } from './greeting/greeting-box.js';
import { initUpdates } from './updates/update-pane.js';
import { attachEmotePicker, closePicker, renderEmoteGrid } from './picker/emote-picker.js';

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
