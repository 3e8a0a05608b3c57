// Puts the input line on the page with its send button, nick completion and
// reply bar; `hidePicker()` closes the emote picker when a line is sent.
import { attachInputLine } from './input-line.js';

export function attachInput(doc, { hidePicker }) {
  attachInputLine({
    input: doc.getElementById('chatInput'),
    sendButton: doc.getElementById('btnSend'),
    completionList: doc.getElementById('nickComplete'),
    replyCancel: doc.getElementById('btnReplyCancel'),
    hidePicker,
  });
}
