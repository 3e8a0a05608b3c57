// What the listener API says, checked field by field: every value comes from
// outside, so a missing, mistyped or odd field shows nothing for that field.
import { BUILD } from '../../ground/build-settings.js';

export const RADIO_STATUS_PATH = '/listenerapi/status';
export const RADIO_COVER_PATH = '/listenerapi/coverpic';
export const NEW_TRACK_TEXT = '*KRASS NEUER TRACK!!!111einself*';
export const MAX_PICTURE_CHARS = 4_000_000;

const grouping = new Intl.NumberFormat('de-DE', { useGrouping: true, maximumFractionDigits: 0 });

function isRecord(value) {
  return value !== null && typeof value === 'object' && !Array.isArray(value);
}

function text(value) {
  return typeof value === 'string' ? value.trim() : '';
}

// A number, or a non-blank text that reads as one; anything else is NaN.
export function numberValue(value) {
  if (typeof value === 'number') return value;
  if (typeof value === 'string' && value.trim() !== '') return Number(value);
  return Number.NaN;
}

function countAtLeast(value, min) {
  const n = numberValue(value);
  return Number.isSafeInteger(n) && n >= min ? n : null;
}

// The status as one immutable record; its key changes with every broadcast,
// also of the same title again.
export function createRadioSnapshot(data, stationName = BUILD.stationName) {
  if (!isRecord(data)) throw new Error('Radio-API: keine Statusdaten');
  let artist = text(data.artist);
  let track = text(data.track);
  if (!artist && !track && typeof data.metadata === 'string') {
    const parts = data.metadata.split(' - ');
    if (parts.length > 1) {
      artist = parts[0].trim();
      track = parts.slice(1).join(' - ').trim();
    } else {
      track = parts[0].trim();
    }
  }
  artist ||= stationName;
  track ||= 'Radio & Video Livestream';
  const key = JSON.stringify([artist, track, data.last_played, data.first_played, data.times_played]);
  return Object.freeze({ artist, track, data, key });
}

export function coverYear(value) {
  const raw = value === undefined || value === null ? '' : String(value).trim();
  const match = /^(\d{4})(?:-\d{2}(?:-\d{2})?)?$/.exec(raw);
  return match && Number(match[1]) >= 1000 ? match[1] : '';
}

export function coverGenre(value) {
  const genre = text(value).replace(/\s+/g, ' ');
  return genre.length <= 40 ? genre : '';
}

const PICTURE_TYPES = [
  ['/9j/', 'image/jpeg'],
  ['iVBORw0KGgo', 'image/png'],
  ['R0lGOD', 'image/gif'],
  ['UklGR', 'image/webp'],
];

// The cover as a data URL still to be decoded, or null when it is no picture.
export function coverDataUrl(value) {
  if (typeof value !== 'string' || value.length > MAX_PICTURE_CHARS) return null;
  const base64 = value
    .trim()
    .replace(/^data:image\/(?:jpeg|jpg|png|gif|webp);base64,/i, '')
    .replace(/\s+/g, '');
  const type = PICTURE_TYPES.find(([start]) => base64.startsWith(start))?.[1];
  if (!type || !/^[A-Za-z0-9+/]+={0,2}$/.test(base64)) return null;
  return `data:${type};base64,${base64}`;
}

const berlinTime = new Intl.DateTimeFormat('de-DE', {
  timeZone: 'Europe/Berlin',
  weekday: 'short',
  day: '2-digit',
  month: '2-digit',
  year: 'numeric',
  hour: '2-digit',
  minute: '2-digit',
  hourCycle: 'h23',
});

export function firstPlayedText(seconds) {
  const parts = Object.fromEntries(berlinTime.formatToParts(new Date(seconds * 1000)).map((p) => [p.type, p.value]));
  const weekday = parts.weekday.replace(/\.$/, '');
  return `${weekday} ${parts.day}.${parts.month}.${parts.year}, ${parts.hour}:${parts.minute} Uhr`;
}

// The statistics line as segments of {label} and {value} runs.
export function formatTrackStatistics(snapshot, details = {}) {
  const segments = [];
  if (details.genre) segments.push([{ value: details.genre }]);
  if (details.year) segments.push([{ value: details.year }]);
  const played = countAtLeast(snapshot.data.times_played, 0);
  if (played === 1) segments.push([{ value: NEW_TRACK_TEXT }]);
  else if (played === 0) segments.push([{ value: 'Noch nie gespielt' }]);
  else if (played !== null)
    segments.push([{ label: 'Schon ' }, { value: `${grouping.format(played)} Mal` }, { label: ' gespielt' }]);
  const first = countAtLeast(snapshot.data.first_played, 1);
  if (played !== 1 && first !== null) segments.push([{ label: 'Erstmals am ' }, { value: firstPlayedText(first) }]);
  return segments;
}

export function formatRadioListeners(data) {
  const first = Array.isArray(data?.listeners) ? data.listeners[0] : undefined;
  const count = countAtLeast(isRecord(first) ? first.current : undefined, 0);
  return count === null ? '' : grouping.format(count);
}

// The greeting counter's text: " (n)" for unread greetings, else empty.
export function greetingCountText(value) {
  const n = numberValue(value);
  return Number.isSafeInteger(n) && n > 0 ? ` (${grouping.format(n)})` : '';
}
