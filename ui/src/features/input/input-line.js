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
import { createCompletionList } from './completion-list.js';
import { convertBeforeCaret, convertWholeLine } from './emoji-typing.js';
import { isReplying, cancelReply } from './reply.js';
import { sendMessage } from './send.js';

export const inputHistory = createHistory();

// The attached input line, its nick completion and the list showing its
// candidates, and its send steps.
const line = {
  field: null,
  completion: null,
  choices: null,
  sendSteps: null,
};

function setLine(value, caret) {
  line.field.value = value;
  line.field.setSelectionRange(caret);
}

function applyCompletion() {
  const { value, caret } = appliedCompletion(line.completion);
  setLine(value, caret);
  line.field.element.setAttribute('aria-activedescendant', `ncItem${line.completion.index}`);
  if (line.completion.list.length > 1) line.choices?.show(line.completion);
}

export function closeCompletion() {
  if (!line.completion) return;
  line.completion = null;
  line.choices?.hide();
  line.field.element.removeAttribute('aria-expanded');
  line.field.element.removeAttribute('aria-activedescendant');
}

function beginCompletion(backwards) {
  const tab = state.channels.get(state.currentChannel);
  const started = startCompletion(line.field.value, line.field.selectionStart, backwards, {
    tabNames: [...state.channels.keys()],
    users: tab?.users ?? [],
    ownNick: state.currentNick,
    spokeAt: (nick) => lastSpoke.get(`${state.currentChannel}\n${nick.toLowerCase()}`),
  });
  if (!started) return;
  line.completion = started;
  if (line.completion.list.length > 1) line.field.element.setAttribute('aria-expanded', 'true');
  applyCompletion();
}

// Returns true when the completion consumed the key.
function completionKey(event) {
  const plainTab = event.key === 'Tab' && !event.ctrlKey && !event.altKey && !event.metaKey;
  if (!line.completion || line.completion.list.length < 2) {
    closeCompletion();
    if (!plainTab) return false;
    // With no word before the caret Tab moves the focus on, so that the keyboard
    // is never caught in the line.
    if (!completionWord(line.field.value, line.field.selectionStart).typed) return false;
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
      line.completion = movedCompletion(line.completion, back ? -1 : 1);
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
      const { value, caret } = restoredCompletion(line.completion);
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
    if (!event.isComposing) sendMessage(line.sendSteps);
    return;
  }
  const arrow = event.key === 'ArrowUp' ? -1 : event.key === 'ArrowDown' ? 1 : 0;
  if (arrow && !event.shiftKey && !event.ctrlKey && !event.altKey && !event.metaKey && !event.isComposing) {
    const text = inputHistory.browse(arrow, line.field.value);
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
  const start = line.field.selectionStart;
  if (start !== line.field.selectionEnd) return;
  const pasted = event.inputType === 'insertFromPaste' || line.field.pasting;
  const whole = pasted || (event.inputType === 'insertText' && (event.data ?? '').length > 1);
  const next = whole
    ? convertWholeLine(line.field.value, start, replaceEmojiCodes)
    : event.inputType === 'insertText'
      ? convertBeforeCaret(line.field.value, start, { emojiFor: (c) => emojiByCode.get(c), isAnimatedCode })
      : null;
  if (next && (next.value !== line.field.value || next.redraw || whole)) setLine(next.value, next.caret);
}

export function attachInputLine({ input, sendButton, completionList, replyCancel, hidePicker = () => {} }) {
  line.field = attachInputField(input);
  input.setAttribute('contenteditable', 'true');
  input.removeAttribute('aria-disabled');
  showInputPlaceholder();
  line.choices = createCompletionList(completionList, function pickCandidate(index) {
    line.completion = { ...line.completion, index };
    applyCompletion();
    closeCompletion();
  });
  line.sendSteps = { addToHistory: (text) => inputHistory.add(text), closeCompletion, hidePicker };
  input.addEventListener('keydown', onKeyDown);
  input.addEventListener('input', onInput);
  input.addEventListener('blur', closeCompletion);
  input.addEventListener('mousedown', closeCompletion);
  sendButton?.addEventListener('click', function sendByButton() {
    sendMessage(line.sendSteps);
    line.field.focus();
  });
  replyCancel?.addEventListener('click', function cancelByButton() {
    cancelReply();
    line.field.focus();
  });
  return line.field;
}
