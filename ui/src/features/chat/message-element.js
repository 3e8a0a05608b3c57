// Builds the row of one message record. The row is written as HTML in one place:
// every text from the network is escaped here or passes through the formatter,
// and whole batches of rows are then parsed at once, which keeps a full render
// of a tab cheap.
import { displaySettings, isPreviewing } from '../../model/settings.js';
import { state, sameNick } from '../../model/state.js';
import { formatIrcText } from '../../ground/text/irc-format.js';
import { escapeHtml } from '../../ground/text/escape.js';
import { getNickColor, ownNickColor } from '../../model/nick-color.js';
import { knownNames } from '../../ground/text/mentions.js';
import { currentEmoteSet } from '../../model/emotes.js';
import { formatTimestamp } from '../../ground/text/day-time.js';
import { roleOf } from '../../model/roles.js';
import { findInlineImage } from './inline-image.js';

const BLOCK_ELEMENTS = /[\u2580-\u259f]/u;

export function initials(nick) {
  const kept = String(nick).replace(/[^\p{L}\p{N}]/gu, '');
  return [...(kept || String(nick))].slice(0, 2).join('').toUpperCase();
}

// Role and colour of a nick from the current tab's user list.
export function nickDecor(nick) {
  const style = displaySettings().nickRoleStyle || 'symbol';
  const user = state.channels.get(state.currentChannel)?.userMap?.get(nick.toLowerCase());
  const role = roleOf(user?.prefix);
  const color = style === 'color' && role && !ownNickColor(nick) ? role.color : getNickColor(nick);
  return { role: style === 'symbol' ? role : null, color };
}

// Re-applies role mark and colour to a row that is already shown.
export function decorateRow(row) {
  const nickEl = row.querySelector(':scope > .msg-nick');
  const nick = row.dataset.nick;
  if (!nickEl || !nick) return;
  const { role, color } = nickDecor(nick);
  let mark = nickEl.querySelector(':scope > .msg-role');
  if (role) {
    if (!mark) {
      mark = row.ownerDocument.createElement('span');
      mark.className = 'msg-role';
      nickEl.prepend(mark);
    }
    mark.textContent = role.symbol;
    mark.title = role.name;
    mark.style.color = role.color;
  } else {
    mark?.remove();
  }
  row.style.setProperty('--nick-color', color);
}

const attr = (value) => escapeHtml(value);

function joinInner(msg, text) {
  const rest = text.slice(`→ ${msg.joinNick} `.length);
  return (
    '<span class="join-icon" aria-hidden="true">→</span>' +
    `<span class="msg-text"><b class="join-nick" style="color:${attr(getNickColor(msg.joinNick))}">${escapeHtml(msg.joinNick)}</b> ${escapeHtml(rest)}</span>`
  );
}

// What the formatter needs beside a row's text: the emote catalogue, and for
// mentions the nicks of the tab on screen and the own nick.
function formatContext(ownNick) {
  return {
    emotes: currentEmoteSet(),
    ownNick,
    names: knownNames(state.channels.get(state.currentChannel)?.users, ownNick),
    nickColor: getNickColor,
  };
}

function actionInner(msg, text, settings) {
  const nick = escapeHtml(msg.nick);
  return (
    '<span class="msg-text"><span class="msg-action-star">*</span> ' +
    `<span class="msg-nick-inline msg-nick" data-nick="${nick}" style="color:${attr(getNickColor(msg.nick))};margin-right:4px">${nick}</span>` +
    `<span class="msg-body">${formatIrcText(text, settings, { emotes: currentEmoteSet() })}</span></span>`
  );
}

function inlineImageHtml(url) {
  const u = attr(url);
  return `<div class="chat-inline-img" title="Im Browser öffnen" data-url="${u}"><img alt="" loading="lazy" referrerpolicy="no-referrer" src="${u}"></div>`;
}

// The row as HTML; `extraClasses` come from the view (grouping, separators, animation).
export function messageRowHtml(msg, ownNick = state.currentNick, extraClasses = []) {
  const settings = displaySettings();
  const text = String(msg.text ?? '');
  const classes = ['chat-msg'];
  let attrs = '';
  if (BLOCK_ELEMENTS.test(text)) classes.push('block-art-msg');
  if (msg.nick) attrs += ` data-nick="${attr(msg.nick)}"`;
  if (settings.highlightNick !== false && ownNick && text.toLowerCase().includes(ownNick.toLowerCase())) {
    classes.push('highlight-msg');
  }
  const typeClass = { system: 'system-msg', notice: 'notice-msg', action: 'action-msg' }[msg.type];
  if (typeClass) classes.push(typeClass);
  let inner =
    settings.timestampFormat === 'none'
      ? ''
      : `<span class="msg-time">${escapeHtml(formatTimestamp(msg, settings.timestampFormat))}</span>`;

  if (msg.joinNick && !msg.nickAlarm && text) {
    classes.push('join-msg');
    inner += joinInner(msg, text);
  } else if (msg.type === 'action' && msg.nick) {
    inner += actionInner(msg, text, settings);
  } else {
    if (msg.nick) {
      const nick = escapeHtml(msg.nick);
      const { role, color } = nickDecor(msg.nick);
      const mark = role
        ? `<span class="msg-role" title="${role.name}" style="color:${role.color}">${escapeHtml(role.symbol)}</span>`
        : '';
      attrs += ` data-initials="${attr(initials(msg.nick))}" style="--nick-color:${attr(color)}"`;
      if (sameNick(msg.nick, ownNick)) classes.push('own-msg');
      // The nick takes the row's --nick-color (see chat-view.css), which spares a
      // second style attribute per row.
      inner += `<span class="msg-nick" data-nick="${nick}" title="${nick}">${mark}${nick}</span>`;
    }
    let body = formatIrcText(text, settings, formatContext(ownNick));
    if (msg.nick && settings.inlineImages === true && !isPreviewing()) {
      const url = findInlineImage(text);
      if (url) body += inlineImageHtml(url);
    }
    inner += `<span class="msg-text">${body}</span>`;
  }
  classes.push(...extraClasses);
  return `<div class="${classes.join(' ')}"${attrs}>${inner}</div>`;
}

// Parses rows written by messageRowHtml (and separators) in one go.
export function parseRows(html, doc = globalThis.document) {
  const template = doc.createElement('template');
  template.innerHTML = html;
  return template.content;
}
