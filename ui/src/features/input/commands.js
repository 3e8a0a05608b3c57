// The page's own slash commands; anything else after the slash goes to the
// server as typed.
import { sendIrcRaw } from '../../ground/commands.js';
import { state, clearTabMessages } from '../../model/state.js';
import { joinLine } from '../../model/channel-model.js';
import { currentSettings } from '../../model/settings.js';
import { addMessage } from '../../model/message-store.js';
import { switchChannel } from '../tabs/index.js';
import { setIgnored } from '../../model/ignore-list.js';
import { stopAutoReconnect } from '../../model/reconnect.js';
import { parseSlashCommand, isQuitCommand, isCtcpTarget, CTCP_USAGE } from './slash-command.js';
import { clockTime } from '../../ground/text/day-time.js';

// Typed commands do not test the connection: the core refuses a raw line when
// there is none, and the page shows nothing for that.
function sendRaw(line) {
  return sendIrcRaw(line).catch(() => {});
}

function systemLine(text) {
  addMessage(state.currentChannel, { type: 'system', text });
}

export function requestCtcpVersion(nick) {
  if (!state.connected || !isCtcpTarget(nick)) return;
  sendRaw(`PRIVMSG ${nick} :\x01VERSION\x01`);
  systemLine(`ℹ [VERSION] Frage Client-Version von "${nick}" ab...`);
}

const commands = {
  join([channel, key]) {
    if (!channel) return;
    const name = channel.startsWith('#') ? channel : `#${channel}`;
    switchChannel(name, false);
    sendRaw(joinLine(name, key));
  },
  part([channel]) {
    sendRaw(`PART ${channel || state.currentChannel}`);
  },
  nick([name]) {
    if (name) sendRaw(`NICK ${name}`);
  },
  me(args) {
    if (args.length === 0) return;
    const text = args.join(' ');
    const target = state.currentChannel;
    addMessage(target, { nick: state.currentNick || 'Ich', text, time: clockTime(), type: 'action' });
    sendRaw(`PRIVMSG ${target} :\x01ACTION ${text}\x01`);
  },
  ignore([nick]) {
    if (nick) {
      setIgnored(nick, true);
      return;
    }
    const list = currentSettings().ignoredNicks ?? [];
    systemLine(
      list.length ? `🔇 Ignoriert: ${list.join(', ')}` : 'Keine Nutzer ignoriert. Mit /ignore <Name> hinzufügen.',
    );
  },
  unignore([nick]) {
    if (nick) setIgnored(nick, false);
  },
  version([nick]) {
    if (!nick) systemLine(CTCP_USAGE);
    else requestCtcpVersion(nick);
  },
  ctcp([nick, type]) {
    if (!nick || String(type ?? '').toLowerCase() !== 'version') systemLine(CTCP_USAGE);
    else requestCtcpVersion(nick);
  },
  clear() {
    clearTabMessages(state.currentChannel);
  },
};
const aliases = { '/join': 'join', '/j': 'join', '/part': 'part', '/p': 'part' };
for (const name of Object.keys(commands)) aliases[`/${name}`] ??= name;

export function handleSlashCommand(text) {
  const { command, args } = parseSlashCommand(text);
  const known = Object.hasOwn(aliases, command) ? commands[aliases[command]] : null;
  if (known) {
    known(args);
    return;
  }
  if (isQuitCommand(text)) stopAutoReconnect();
  sendRaw(text.slice(1));
}
