// Builds the row element of one message record. Text from the network reaches the
// row only through textContent or through the formatter.
import { displaySettings, isPreviewing } from '../settings.js';
import { state, sameNick } from '../state/state.js';
import { formatIrcText } from '../format/irc-format.js';
import { getNickColor, ownNickColor } from '../format/nick-color.js';
import { decorateMentions } from '../format/mentions.js';
import { formatTimestamp } from './day-time.js';
import { roleOf } from './roles.js';
import { findInlineImage } from './inline-image.js';

const BLOCK_ELEMENTS = /[\u2580-\u259f]/u;

export function initials(nick) {
  const kept = String(nick).replace(/[^\p{L}\p{N}]/gu, '');
  return [...(kept || String(nick))].slice(0, 2).join('').toUpperCase();
}

function span(doc, className, text) {
  const el = doc.createElement('span');
  el.className = className;
  if (text !== undefined) el.textContent = text;
  return el;
}

// Role mark and nick colour of a row, from the current tab's user list.
export function decorateRow(row) {
  const nickEl = row.querySelector(':scope > .msg-nick');
  const nick = row.dataset.nick;
  if (!nickEl || !nick) return;
  const settings = displaySettings();
  const style = settings.nickRoleStyle || 'symbol';
  const user = state.channels.get(state.currentChannel)?.userMap?.get(nick.toLowerCase());
  const role = roleOf(user?.prefix);
  let mark = nickEl.querySelector(':scope > .msg-role');
  if (style === 'symbol' && role) {
    if (!mark) {
      mark = span(row.ownerDocument, 'msg-role');
      nickEl.prepend(mark);
    }
    mark.textContent = role.symbol;
    mark.title = role.name;
    mark.style.color = role.color;
  } else {
    mark?.remove();
  }
  const color = style === 'color' && role && !ownNickColor(nick) ? role.color : getNickColor(nick);
  nickEl.style.color = color;
  row.style.setProperty('--nick-color', color);
}

function joinRow(doc, row, msg) {
  row.classList.add('join-msg');
  const icon = span(doc, 'join-icon', '→');
  icon.setAttribute('aria-hidden', 'true');
  const text = span(doc, 'msg-text');
  const nick = doc.createElement('b');
  nick.className = 'join-nick';
  nick.textContent = msg.joinNick;
  nick.style.color = getNickColor(msg.joinNick);
  const rest = msg.text.slice(`→ ${msg.joinNick} `.length);
  text.append(nick, ' ', rest);
  row.append(icon, text);
}

function actionRow(doc, row, msg) {
  const text = span(doc, 'msg-text');
  const nick = span(doc, 'msg-nick-inline msg-nick', msg.nick);
  nick.dataset.nick = msg.nick;
  nick.style.color = getNickColor(msg.nick);
  nick.style.marginRight = '4px';
  const body = span(doc, 'msg-body');
  body.innerHTML = formatIrcText(msg.text);
  text.append(span(doc, 'msg-action-star', '*'), ' ', nick, body);
  row.append(text);
}

function inlineImage(doc, url) {
  const box = doc.createElement('div');
  box.className = 'chat-inline-img';
  box.title = 'Im Browser öffnen';
  box.dataset.url = url;
  const img = doc.createElement('img');
  img.alt = '';
  img.loading = 'lazy';
  img.referrerPolicy = 'no-referrer';
  img.addEventListener('error', function removeBrokenImage() {
    box.remove();
  });
  img.src = url;
  box.append(img);
  return box;
}

export function buildMessageElement(msg, ownNick = state.currentNick, doc = globalThis.document) {
  const settings = displaySettings();
  const text = String(msg.text ?? '');
  const row = doc.createElement('div');
  row.className = 'chat-msg';
  if (BLOCK_ELEMENTS.test(text)) row.classList.add('block-art-msg');
  if (msg.nick) row.dataset.nick = msg.nick;
  if (settings.highlightNick !== false && ownNick && text.toLowerCase().includes(ownNick.toLowerCase())) {
    row.classList.add('highlight-msg');
  }
  const typeClass = { system: 'system-msg', notice: 'notice-msg', action: 'action-msg' }[msg.type];
  if (typeClass) row.classList.add(typeClass);
  const time = formatTimestamp(msg, settings.timestampFormat);
  if (settings.timestampFormat !== 'none') row.append(span(doc, 'msg-time', time));

  if (msg.joinNick && !msg.nickAlarm && text) {
    joinRow(doc, row, msg);
    return row;
  }
  if (msg.type === 'action' && msg.nick) {
    actionRow(doc, row, msg);
    return row;
  }
  if (msg.nick) {
    const nick = span(doc, 'msg-nick', msg.nick);
    nick.dataset.nick = msg.nick;
    nick.title = msg.nick;
    row.dataset.initials = initials(msg.nick);
    if (sameNick(msg.nick, ownNick)) row.classList.add('own-msg');
    row.append(nick);
  }
  const body = span(doc, 'msg-text');
  body.innerHTML = formatIrcText(text);
  decorateMentions(body, ownNick);
  if (msg.nick && settings.inlineImages === true && !isPreviewing()) {
    const url = findInlineImage(text);
    if (url) body.append(inlineImage(doc, url));
  }
  row.append(body);
  if (msg.nick) decorateRow(row);
  return row;
}
