// The small bar beside the chat row under the pointer: reply, copy, ignore.
import { state, isOwnNick, isChannelName } from '../../model/state.js';
import { messageOfRow } from './chat-view.js';
import { startReply } from '../input/index.js';
import { toggleIgnore } from '../../model/ignore-list.js';
import { isIgnoredNick } from '../../model/message-store.js';

export const HIDE_DELAY_MS = 140;
const COPIED_MS = 700;

// The action bar, the chat view it serves, the row it stands on and the timer
// that hides it.
const toolbar = {
  bar: null,
  view: null,
  row: null,
  hideTimer: null,
};

function cancelHide() {
  clearTimeout(toolbar.hideTimer);
  toolbar.hideTimer = null;
}

function hideSoon() {
  cancelHide();
  toolbar.hideTimer = setTimeout(hide, HIDE_DELAY_MS);
}

function hide() {
  cancelHide();
  if (toolbar.bar) toolbar.bar.hidden = true;
  toolbar.row = null;
}

function showFor(target) {
  const msg = messageOfRow(target);
  if (!msg) {
    hideSoon();
    return;
  }
  cancelHide();
  toolbar.row = target;
  const own = isOwnNick(msg.nick);
  toolbar.bar.querySelector('[data-act="reply"]').hidden = own || !isChannelName(state.currentChannel);
  const ignore = toolbar.bar.querySelector('[data-act="ignore"]');
  ignore.hidden = own;
  ignore.title = isIgnoredNick(msg.nick) ? 'Ignorierung aufheben' : 'Nutzer ignorieren';
  ignore.setAttribute('aria-label', ignore.title);
  toolbar.bar.hidden = false;
  const area = toolbar.view.getBoundingClientRect();
  const box = target.getBoundingClientRect();
  const height = toolbar.bar.offsetHeight;
  const top = Math.min(Math.max(box.top - height / 2, area.top + 2), area.bottom - height - 2);
  toolbar.bar.style.top = `${top}px`;
  toolbar.bar.style.left = `${area.left + toolbar.view.clientWidth - toolbar.bar.offsetWidth - 10}px`;
}

async function act(kind, button) {
  const msg = toolbar.row && messageOfRow(toolbar.row);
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
      const icon = [...button.childNodes];
      button.textContent = '✓';
      setTimeout(() => {
        button.replaceChildren(...icon);
        hide();
      }, COPIED_MS);
    } catch {
      hide();
    }
  }
}

export function attachMessageActions(chatView, actionBar) {
  toolbar.view = chatView;
  toolbar.bar = actionBar;
  toolbar.view.addEventListener('mouseover', function followRow(event) {
    const target = event.target.closest('.chat-msg');
    if (target && target !== toolbar.row) showFor(target);
  });
  toolbar.view.addEventListener('mouseleave', function leaveChat(event) {
    if (!toolbar.bar.contains(event.relatedTarget)) hideSoon();
  });
  toolbar.view.addEventListener('scroll', hide, { passive: true });
  toolbar.bar.addEventListener('mouseenter', cancelHide);
  toolbar.bar.addEventListener('mouseleave', function leaveBar(event) {
    if (!toolbar.view.contains(event.relatedTarget)) hideSoon();
  });
  toolbar.bar.addEventListener('click', function runAction(event) {
    const button = event.target.closest('.msg-act');
    if (button) act(button.dataset.act, button);
  });
}
