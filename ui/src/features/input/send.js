// Sending what the input line holds: a command, a raw line in the server tab, or
// a chat line to the current tab with its local echo.
import { sendIrcRaw, sendIrcMessage, hasCore, errorText } from '../../ground/commands.js';
import { state } from '../../model/state.js';
import { SERVER_TAB } from '../../model/constants.js';
import { currentSettings } from '../../model/settings.js';
import { addMessage } from '../../model/message-store.js';
import { replaceEmojiCodes } from '../../model/emotes.js';
import { convertsTyping } from './emoji-typing.js';
import { inputField } from './input-field.js';
import { replyNick, cancelReply } from './reply.js';
import { handleSlashCommand } from './commands.js';
import { clockTime } from '../../ground/text/day-time.js';

function systemLine(channel, text) {
  addMessage(channel, { type: 'system', text });
}

// `steps` are what the input line does around a send: keep the text in its
// history, close the nick completion and the emote picker.
export async function sendMessage(steps) {
  const field = inputField();
  let text = (field?.value ?? '').trim();
  if (!text) return;
  if (currentSettings().emojiInInput !== false && convertsTyping(text)) text = replaceEmojiCodes(text);
  steps.addToHistory(text);
  if (replyNick() && !text.startsWith('/')) text = `${replyNick()}: ${text}`;
  cancelReply();
  field.value = '';
  steps.closeCompletion();
  steps.hidePicker();

  if (text.startsWith('/')) {
    handleSlashCommand(text);
    return;
  }
  const channel = state.currentChannel;
  if (!state.connected && hasCore()) {
    systemLine(channel, '❌ Nicht verbunden. Bitte in den Optionen -> Server verbinden.');
    return;
  }
  if (channel === SERVER_TAB) {
    systemLine(SERVER_TAB, `>>> ${text}`);
    try {
      await sendIrcRaw(text);
    } catch (error) {
      systemLine(SERVER_TAB, `Fehler beim Senden: ${errorText(error)}`);
    }
    return;
  }
  addMessage(channel, { nick: state.currentNick || 'Ich', text, time: clockTime() });
  try {
    await sendIrcMessage(channel, text);
  } catch (error) {
    systemLine(channel, `Fehler beim Senden: ${errorText(error)}`);
  }
}
