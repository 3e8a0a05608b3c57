// The one input line of the page, for the modules that write into it.
import { createTextField } from './text-field.js';
import { state } from '../../model/state.js';
import { displaySettings } from '../../model/settings.js';
import { emojiByCode } from '../../model/emotes.js';

// The attached input line.
const input = {
  field: null,
};

// An animated emote is a catalogue code without an emoji; it shows as a picture
// in the line only while emoji in the line and emotes are both on.
export function isAnimatedCode(code) {
  const settings = displaySettings();
  if (settings.emojiInInput === false || settings.emotesEnabled === false) return false;
  return Object.hasOwn(state.emotes.map, code) && !emojiByCode.has(code);
}

export function attachInputField(element) {
  input.field = createTextField(element, {
    isAnimatedCode,
    pictureSrc: (code) => state.emotes.baseUrl + state.emotes.map[code],
  });
  return input.field;
}

export function inputField() {
  return input.field;
}

// Focus with the caret at the end of the line.
export function focusInputAtEnd() {
  if (!input.field) return;
  input.field.focus();
  input.field.setSelectionRange(input.field.value.length);
}

// The hint in the empty line names where the text goes; without a connection
// it says that nothing is sent, and the line looks dimmed.
export function showInputPlaceholder() {
  if (!input.field) return;
  const offline = !state.connected;
  input.field.placeholder = offline
    ? 'Nicht verbunden – oben auf „Verbinden“ klicken'
    : `Nachricht an ${state.currentChannel}... (Enter zum Senden)`;
  input.field.element.classList.toggle('offline', offline);
}
