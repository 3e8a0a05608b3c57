// Emote codes turn into emoji while typing. A line that starts with "/" is a
// command and stays as typed, except for "/me", whose text is chat.
export function convertsTyping(value) {
  return !value.startsWith('/') || /^\/me\s/iu.test(value);
}

// After one typed blank: the word before it. Returns the new value and caret,
// or null when nothing changes. `redraw` asks for the line to be rewritten with
// the same text (an animated code then shows as its picture).
export function convertBeforeCaret(value, caret, { emojiFor, isAnimatedCode }) {
  if (caret < 2 || !/\s/u.test(value[caret - 1] ?? '') || !convertsTyping(value)) return null;
  const head = value.slice(0, caret - 1);
  const word = /\S+$/u.exec(head)?.[0];
  if (!word) return null;
  if (isAnimatedCode(word)) return { value, caret, redraw: true };
  const emoji = emojiFor(word);
  if (!emoji) return null;
  const start = head.length - word.length;
  const next = value.slice(0, start) + emoji + value.slice(caret - 1);
  return { value: next, caret: start + emoji.length + 1, redraw: false };
}

// A paste or a multi-character insertion converts the whole text before the caret.
export function convertWholeLine(value, caret, replaceEmojiCodes) {
  if (!convertsTyping(value)) return null;
  const head = replaceEmojiCodes(value.slice(0, caret));
  return { value: head + value.slice(caret), caret: head.length };
}
