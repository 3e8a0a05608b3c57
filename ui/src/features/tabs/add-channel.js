// The "+" button: asks for a channel, opens and shows its tab and joins it.
import { state } from '../../model/state.js';
import { joinLine } from '../../model/channel-model.js';
import { sendIrcRaw } from '../../ground/commands.js';
import { switchChannel } from './switch-channel.js';

export function joinChannelByPrompt(ask = (text) => window.prompt(text)) {
  const answer = (ask('Kanalname eingeben (z.B. #stream):') ?? '').trim();
  if (!answer) return;
  const name = answer.startsWith('#') ? answer : `#${answer}`;
  switchChannel(name, false);
  if (state.connected) sendIrcRaw(joinLine(name)).catch(() => {});
}
