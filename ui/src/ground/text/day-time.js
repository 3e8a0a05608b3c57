// Days and times as the chat shows them, in local time.
const LONG_DATE = new Intl.DateTimeFormat('de-DE', { weekday: 'long', day: 'numeric', month: 'long', year: 'numeric' });
const DAY_MS = 24 * 60 * 60 * 1000;

export function dayKey(time) {
  const d = new Date(time);
  return d.getFullYear() * 10000 + (d.getMonth() + 1) * 100 + d.getDate();
}

function midnight(time) {
  const d = new Date(time);
  return new Date(d.getFullYear(), d.getMonth(), d.getDate()).getTime();
}

export function dayLabel(time, now = Date.now()) {
  // Rounding absorbs the hour that daylight-saving changes add or remove.
  const days = Math.round((midnight(now) - midnight(time)) / DAY_MS);
  if (days === 0) return 'Heute';
  if (days === 1) return 'Gestern';
  return LONG_DATE.format(new Date(time));
}

const two = (n) => String(n).padStart(2, '0');

// Local hours and minutes, as the core writes them on incoming lines.
export function clockTime(date = new Date()) {
  return `${two(date.getHours())}:${two(date.getMinutes())}`;
}

export function formatTimestamp(msg, format, now = Date.now()) {
  if (format === 'none') return '';
  const d = new Date(Number.isFinite(msg.ts) ? msg.ts : now);
  if (format === 'hms') return `${two(d.getHours())}:${two(d.getMinutes())}:${two(d.getSeconds())}`;
  if (typeof msg.time === 'string' && msg.time) return msg.time;
  return clockTime(d);
}
