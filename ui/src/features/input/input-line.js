// The input line's keys and typing: completion, reply, sending, history and
// emoji while typing.
import { state } from '../../model/state.js';
import { currentSettings } from '../../model/settings.js';
import { lastSpoke } from '../../model/message-store.js';
import { emojiByCode, replaceEmojiCodes } from '../../model/emotes.js';
import { attachInputField, isAnimatedCode, showInputPlaceholder } from './input-field.js';
import { createHistory } from './history.js';
import {
  completionWord,
  startCompletion,
  appliedCompletion,
  restoredCompletion,
  movedCompletion,
} from './completion.js';
import { attachCompletionList, showCompletionList, hideCompletionList } from './completion-list.js';
import { convertBeforeCaret, convertWholeLine } from './emoji-typing.js';
import { isReplying, cancelReply } from './reply.js';
import { sendMessage } from './send.js';

export const inputHistory = createHistory();

let field = null;
let completion = null;
let sendSteps = null;

function setLine(value, caret) {
  field.value = value;
  field.setSelectionRange(caret);
}

function applyCompletion() {
  const { value, caret } = appliedCompletion(completion);
  setLine(value, caret);
  field.element.setAttribute('aria-activedescendant', `ncItem${completion.index}`);
  if (completion.list.length > 1) showCompletionList(completion);
}

export function closeCompletion() {
  if (!completion) return;
  completion = null;
  hideCompletionList();
  field.element.removeAttribute('aria-expanded');
  field.element.removeAttribute('aria-activedescendant');
}

function beginCompletion(backwards) {
  const tab = state.channels.get(state.currentChannel);
  const started = startCompletion(field.value, field.selectionStart, backwards, {
    tabNames: [...state.channels.keys()],
    users: tab?.users ?? [],
    ownNick: state.currentNick,
    spokeAt: (nick) => lastSpoke.get(`${state.currentChannel}\n${nick.toLowerCase()}`),
  });
  if (!started) return;
  completion = started;
  if (completion.list.length > 1) field.element.setAttribute('aria-expanded', 'true');
  applyCompletion();
}

// Returns true when the completion consumed the key.
function completionKey(event) {
  const plainTab = event.key === 'Tab' && !event.ctrlKey && !event.altKey && !event.metaKey;
  if (!completion || completion.list.length < 2) {
    closeCompletion();
    if (!plainTab) return false;
    // With no word before the caret Tab moves the focus on, so that the keyboard
    // is never caught in the line.
    if (!completionWord(field.value, field.selectionStart).typed) return false;
    event.preventDefault();
    beginCompletion(event.shiftKey);
    return true;
  }
  switch (event.key) {
    case 'Tab':
    case 'ArrowDown':
    case 'ArrowUp': {
      event.preventDefault();
      const back = event.key === 'ArrowUp' || (event.key === 'Tab' && event.shiftKey);
      completion = movedCompletion(completion, back ? -1 : 1);
      applyCompletion();
      return true;
    }
    case 'Enter':
      event.preventDefault();
      closeCompletion();
      return true;
    case 'Escape': {
      event.preventDefault();
      event.stopPropagation();
      const { value, caret } = restoredCompletion(completion);
      closeCompletion();
      setLine(value, caret);
      return true;
    }
    case 'ArrowLeft':
    case 'ArrowRight':
    case 'Home':
    case 'End':
      closeCompletion();
      return false;
    default:
      if (!['Shift', 'Control', 'Alt', 'Meta'].includes(event.key)) closeCompletion();
      return false;
  }
}

function onKeyDown(event) {
  if (completionKey(event)) return;
  if (event.key === 'Escape' && isReplying()) {
    cancelReply();
    return;
  }
  if (event.key === 'Enter') {
    event.preventDefault();
    if (!event.isComposing) sendMessage(sendSteps);
    return;
  }
  const arrow = event.key === 'ArrowUp' ? -1 : event.key === 'ArrowDown' ? 1 : 0;
  if (arrow && !event.shiftKey && !event.ctrlKey && !event.altKey && !event.metaKey && !event.isComposing) {
    const text = inputHistory.browse(arrow, field.value);
    if (text === null) return;
    event.preventDefault();
    setLine(text, text.length);
  }
}

function onInput(event) {
  // Typing, pasting or deleting ends a completion; applying one sets the line
  // without an input event.
  closeCompletion();
  emojiTyping(event);
}

function emojiTyping(event) {
  inputHistory.stopBrowsing();
  if (event.isComposing || currentSettings().emojiInInput === false || emojiByCode.size === 0) return;
  const start = field.selectionStart;
  if (start !== field.selectionEnd) return;
  const pasted = event.inputType === 'insertFromPaste' || field.pasting;
  const whole = pasted || (event.inputType === 'insertText' && (event.data ?? '').length > 1);
  const next = whole
    ? convertWholeLine(field.value, start, replaceEmojiCodes)
    : event.inputType === 'insertText'
      ? convertBeforeCaret(field.value, start, { emojiFor: (c) => emojiByCode.get(c), isAnimatedCode })
      : null;
  if (next && (next.value !== field.value || next.redraw || whole)) setLine(next.value, next.caret);
}

export function attachInputLine({ input, sendButton, completionList, replyCancel, hidePicker = () => {} }) {
  field = attachInputField(input);
  input.setAttribute('contenteditable', 'true');
  input.removeAttribute('aria-disabled');
  showInputPlaceholder();
  attachCompletionList(completionList, function pickCandidate(index) {
    completion = { ...completion, index };
    applyCompletion();
    closeCompletion();
  });
  sendSteps = { addToHistory: (text) => inputHistory.add(text), closeCompletion, hidePicker };
  input.addEventListener('keydown', onKeyDown);
  input.addEventListener('input', onInput);
  input.addEventListener('blur', closeCompletion);
  input.addEventListener('mousedown', closeCompletion);
  sendButton?.addEventListener('click', function sendByButton() {
    sendMessage(sendSteps);
    field.focus();
  });
  replyCancel?.addEventListener('click', function cancelByButton() {
    cancelReply();
    field.focus();
  });
  return field;
}
