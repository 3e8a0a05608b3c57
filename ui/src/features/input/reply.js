// Writing a reply: IRC has none, so the addressee's nick goes in front of the
// text. The bar above the line names the nick and quotes the row.
import { state, isChannelName } from '../../model/state.js';
import { stripIrcCodes } from '../../ground/text/irc-format.js';
import { replyQuote } from './slash-command.js';
import { focusInputAtEnd } from './input-field.js';

const reply = { nick: '', chan: '' };

const byId = (id) => document.getElementById(id);

export function startReply(nick, rowText) {
  if (!isChannelName(state.currentChannel)) {
    focusInputAtEnd();
    return;
  }
  reply.nick = nick;
  reply.chan = state.currentChannel;
  const bar = byId('replyBar');
  if (bar) {
    byId('replyNick').textContent = nick;
    byId('replyQuote').textContent = replyQuote(stripIrcCodes(rowText ?? ''));
    bar.hidden = false;
  }
  focusInputAtEnd();
}

export function cancelReply() {
  reply.nick = '';
  reply.chan = '';
  const bar = byId('replyBar');
  if (bar) bar.hidden = true;
}

export function isReplying() {
  return reply.nick !== '';
}

// The addressee of the reply being written ('' when none is).
export function replyNick() {
  return reply.nick;
}
