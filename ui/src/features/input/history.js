// The lines sent before, for the arrow keys. Kept in memory only: a line may be
// a NickServ IDENTIFY with its password, which must never reach the disk.
export const HISTORY_LIMIT = 200;

export function createHistory(limit = HISTORY_LIMIT) {
  const entries = [];
  let index = -1;
  let draft = '';

  return {
    get entries() {
      return entries;
    },
    get index() {
      return index;
    },
    // Every send, commands included; the same line twice in a row is kept once.
    add(text) {
      if (entries[entries.length - 1] !== text) entries.push(text);
      if (entries.length > limit) entries.splice(0, entries.length - limit);
      index = -1;
      draft = '';
    },
    // Editing a recalled line starts a line of its own.
    stopBrowsing() {
      index = -1;
    },
    // direction -1 (older) or +1 (newer); returns the text to show, or null when
    // the key is not consumed.
    browse(direction, current) {
      if (entries.length === 0) return null;
      if (index === -1) {
        if (direction > 0) return null;
        draft = current;
        index = entries.length - 1;
        return entries[index];
      }
      const next = Math.max(0, index + direction);
      if (next >= entries.length) {
        index = -1;
        return draft;
      }
      index = next;
      return entries[index];
    },
  };
}
