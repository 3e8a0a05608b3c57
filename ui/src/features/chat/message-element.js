// Builds the row of one message record. The row is written as HTML in one place:
// every text from the network is escaped here or passes through the formatter,
// and whole batches of rows are then parsed at once, which keeps a full render
// of a tab cheap. All a row needs besides its message comes in one row context
// (see row-context.js), built by the caller once per batch.
import { sameNick } from '../../model/state.js';
import { formatIrcText } from '../../ground/text/irc-format.js';
import { escapeHtml } from '../../ground/text/escape.js';
import { formatTimestamp } from '../../ground/text/day-time.js';
import { roleOf } from '../../model/roles.js';
import { findInlineImage } from './inline-image.js';

const BLOCK_ELEMENTS = /[\u2580-\u259f]/u;

export function initials(nick) {
  const kept = String(nick).replace(/[^\p{L}\p{N}]/gu, '');
  return [...(kept || String(nick))].slice(0, 2).join('').toUpperCase();
}

// Role and colour of a nick from the user list of the context's tab.
export function nickDecor(nick, context) {
  const style = context.settings.nickRoleStyle || 'symbol';
  const user = context.userMap?.get(nick.toLowerCase());
  const role = roleOf(user?.prefix);
  const color = style === 'color' && role && !context.ownNickColor(nick) ? role.color : context.nickColor(nick);
  return { role: style === 'symbol' ? role : null, color };
}

// Re-applies role mark and colour to a row that is already shown.
export function decorateRow(row, context) {
  const nickEl = row.querySelector(':scope > .msg-nick');
  const nick = row.dataset.nick;
  if (!nickEl || !nick) return;
  const { role, color } = nickDecor(nick, context);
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

function joinInner(msg, text, context) {
  const rest = text.slice(`→ ${msg.joinNick} `.length);
  return (
    '<span class="join-icon" aria-hidden="true">→</span>' +
    `<span class="msg-text"><b class="join-nick" style="color:${attr(context.nickColor(msg.joinNick))}">${escapeHtml(msg.joinNick)}</b> ${escapeHtml(rest)}</span>`
  );
}

function actionInner(msg, text, context) {
  const nick = escapeHtml(msg.nick);
  return (
    '<span class="msg-text"><span class="msg-action-star">*</span> ' +
    `<span class="msg-nick-inline msg-nick" data-nick="${nick}" style="color:${attr(context.nickColor(msg.nick))};margin-right:4px">${nick}</span>` +
    `<span class="msg-body">${formatIrcText(text, context.settings, { emotes: context.format.emotes })}</span></span>`
  );
}

function inlineImageHtml(url) {
  const u = attr(url);
  return `<div class="chat-inline-img" title="Im Browser öffnen" data-url="${u}"><img alt="" loading="lazy" referrerpolicy="no-referrer" src="${u}"></div>`;
}

// The row as HTML; `extraClasses` come from the view (grouping, separators, animation).
export function messageRowHtml(msg, context, extraClasses = []) {
  const { settings, ownNick } = context;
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
    inner += joinInner(msg, text, context);
  } else if (msg.type === 'action' && msg.nick) {
    inner += actionInner(msg, text, context);
  } else {
    if (msg.nick) {
      const nick = escapeHtml(msg.nick);
      const { role, color } = nickDecor(msg.nick, context);
      const mark = role
        ? `<span class="msg-role" title="${role.name}" style="color:${role.color}">${escapeHtml(role.symbol)}</span>`
        : '';
      attrs += ` data-initials="${attr(initials(msg.nick))}" style="--nick-color:${attr(color)}"`;
      if (sameNick(msg.nick, ownNick)) classes.push('own-msg');
      // The nick takes the row's --nick-color (see chat-view.css), which spares a
      // second style attribute per row.
      inner += `<span class="msg-nick" data-nick="${nick}" title="${nick}">${mark}${nick}</span>`;
    }
    let body = formatIrcText(text, settings, context.format);
    if (msg.nick && context.inlineImages) {
      const url = findInlineImage(text);
      if (url) body += inlineImageHtml(url);
    }
    inner += `<span class="msg-text">${body}</span>`;
  }
  classes.push(...extraClasses);
  // A row laid out as a flex box is read by screen readers only through its
  // titled parts; as a paragraph it reads whole: time, nick and text.
  return `<div class="${classes.join(' ')}" role="paragraph"${attrs}>${inner}</div>`;
}

// Parses rows written by messageRowHtml (and separators) in one go.
export function parseRows(html, doc = globalThis.document) {
  const template = doc.createElement('template');
  template.innerHTML = html;
  return template.content;
}
