// The small bar beside the chat row under the pointer: reply, copy, ignore.
import { state, isOwnNick, isChannelName } from '../../model/state.js';
import { messageOfRow } from './chat-view.js';
import { startReply } from '../input/index.js';
import { toggleIgnore } from '../../model/ignore-list.js';
import { isIgnoredNick } from '../../model/message-store.js';

export const HIDE_DELAY_MS = 140;
const COPIED_MS = 700;

let bar = null;
let view = null;
let row = null;
let hideTimer = null;

function cancelHide() {
  clearTimeout(hideTimer);
  hideTimer = null;
}

function hideSoon() {
  cancelHide();
  hideTimer = setTimeout(hide, HIDE_DELAY_MS);
}

function hide() {
  cancelHide();
  if (bar) bar.hidden = true;
  row = null;
}

function showFor(target) {
  const msg = messageOfRow(target);
  if (!msg) {
    hideSoon();
    return;
  }
  cancelHide();
  row = target;
  const own = isOwnNick(msg.nick);
  bar.querySelector('[data-act="reply"]').hidden = own || !isChannelName(state.currentChannel);
  const ignore = bar.querySelector('[data-act="ignore"]');
  ignore.hidden = own;
  ignore.title = isIgnoredNick(msg.nick) ? 'Ignorierung aufheben' : 'Nutzer ignorieren';
  ignore.setAttribute('aria-label', ignore.title);
  bar.hidden = false;
  const area = view.getBoundingClientRect();
  const box = target.getBoundingClientRect();
  const height = bar.offsetHeight;
  const top = Math.min(Math.max(box.top - height / 2, area.top + 2), area.bottom - height - 2);
  bar.style.top = `${top}px`;
  bar.style.left = `${area.left + view.clientWidth - bar.offsetWidth - 10}px`;
}

async function act(kind, button) {
  const msg = row && messageOfRow(row);
  if (!msg) return;
  if (kind === 'reply') {
    hide();
    startReply(msg.nick, msg.text);
  } else if (kind === 'ignore') {
    hide();
    toggleIgnore(msg.nick);
  } else if (kind === 'copy') {
    try {
      await navigator.clipboard.writeText(String(msg.text).trim());
      button.textContent = '✓';
      setTimeout(() => {
        button.textContent = '⧉';
        hide();
      }, COPIED_MS);
    } catch {
      hide();
    }
  }
}

export function attachMessageActions(chatView, actionBar) {
  view = chatView;
  bar = actionBar;
  view.addEventListener('mouseover', function followRow(event) {
    const target = event.target.closest('.chat-msg');
    if (target && target !== row) showFor(target);
  });
  view.addEventListener('mouseleave', function leaveChat(event) {
    if (!bar.contains(event.relatedTarget)) hideSoon();
  });
  view.addEventListener('scroll', hide, { passive: true });
  bar.addEventListener('mouseenter', cancelHide);
  bar.addEventListener('mouseleave', function leaveBar(event) {
    if (!view.contains(event.relatedTarget)) hideSoon();
  });
  bar.addEventListener('click', function runAction(event) {
    const button = event.target.closest('.msg-act');
    if (button) act(button.dataset.act, button);
  });
}
