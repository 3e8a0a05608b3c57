// The dialog's "Nick-Alarm" pane and the test button of "Benachrichtigungen":
// the watch list, the four switches and the alarm sound draft, which the dialog
// commits with everything else.
import { showToast } from '../../ground/commands.js';
import { switchOn } from '../../model/choices.js';
import { parseAlarmNicks } from '../../model/alarm-nicks.js';
import { ALARM_AUDIO_PREFIX, decodeAudioBytes, playAlarmSound, playNotifySound, primeAudio } from './audio.js';

export const MAX_ALARM_FILE_BYTES = 5 * 1024 * 1024;
const SWITCHES = ['alarmSound', 'alarmFlash', 'alarmToast', 'alarmHighlight'];
const BUSY_BUTTONS = ['btnSaveSettings', 'alarmChoose', 'alarmReset'];
const BUILT_IN_NAME = 'Auffälliger Standardton';
const HINT = 'MP3 bis 5 MB, Wiedergabe maximal 15 Sekunden. Änderungen mit „Übernehmen & Schließen“ speichern.';

const byId = (id) => document.getElementById(id);
const draft = { audio: '', name: '' };
// Every refill and every chosen file takes a new revision; a file check that
// finds the revision changed drops its result.
const fileCheck = {
  revision: 0,
  checking: 0,
};

function showStatus(text, error = false) {
  const status = byId('alarmStatus');
  status.textContent = text;
  status.classList.toggle('is-error', error);
}

// An own sound that could not be played, from the test button or an alarm.
export function showSoundFallback() {
  if (byId('alarmStatus')) showStatus('MP3 konnte nicht abgespielt werden. Der Standardton wird verwendet.', true);
}

function showDraft() {
  byId('alarmFileName').textContent = draft.name || BUILT_IN_NAME;
}

function setBusy(busy) {
  for (const id of BUSY_BUTTONS) {
    const button = byId(id);
    if (button) button.disabled = busy;
  }
}

export function isAlarmFileAcceptable(file) {
  return /\.mp3$/iu.test(file?.name ?? '') && file.size >= 1 && file.size <= MAX_ALARM_FILE_BYTES;
}

// Fills the pane from a record (start, commit, discard).
export function populateAlarmControls(settings) {
  byId('alarmNicks').value = (Array.isArray(settings.alarmNicks) ? settings.alarmNicks : []).join(', ');
  for (const key of SWITCHES) byId(key).checked = switchOn(settings, key);
  draft.audio = typeof settings.alarmAudio === 'string' ? settings.alarmAudio : '';
  draft.name = draft.audio && typeof settings.alarmAudioName === 'string' ? settings.alarmAudioName : '';
  showDraft();
  showStatus(HINT);
  fileCheck.revision += 1;
  if (fileCheck.checking) {
    fileCheck.checking = 0;
    setBusy(false);
  }
}

export function readAlarmControls() {
  const values = { alarmNicks: parseAlarmNicks(byId('alarmNicks').value) };
  for (const key of SWITCHES) values[key] = byId(key).checked;
  values.alarmAudio = draft.audio;
  values.alarmAudioName = draft.name;
  return values;
}

function readDataUrl(file) {
  return new Promise((resolve, reject) => {
    const reader = new FileReader();
    reader.onload = () => resolve(String(reader.result));
    reader.onerror = () => reject(reader.error);
    reader.readAsDataURL(file);
  });
}

async function checkAlarmFile(file, mine) {
  const current = () => mine === fileCheck.revision;
  if (!isAlarmFileAcceptable(file)) {
    if (current()) showStatus('Bitte eine MP3 mit höchstens 5 MB auswählen.', true);
    return;
  }
  const ctx = primeAudio();
  if (!ctx) {
    if (current()) showStatus('Audio ist auf diesem Gerät nicht verfügbar.', true);
    return;
  }
  try {
    await decodeAudioBytes(ctx, await file.arrayBuffer());
  } catch (error) {
    if (current()) showStatus(error.message, true);
    return;
  }
  const url = await readDataUrl(file);
  if (!current()) return;
  draft.audio = ALARM_AUDIO_PREFIX + url.slice(url.indexOf(',') + 1);
  draft.name = file.name;
  showDraft();
  showStatus('MP3 übernommen. Mit „Übernehmen & Schließen“ dauerhaft speichern. Wiedergabe maximal 15 Sekunden.');
}

async function alarmFileChosen(input) {
  const file = input.files?.[0];
  if (!file) return;
  const mine = ++fileCheck.revision;
  fileCheck.checking = mine;
  setBusy(true);
  showStatus('MP3 wird geprüft …');
  try {
    await checkAlarmFile(file, mine);
  } catch (error) {
    if (mine === fileCheck.revision) showStatus(error?.message || 'Die MP3 konnte nicht gelesen werden.', true);
  } finally {
    input.value = '';
    if (fileCheck.checking === mine) {
      fileCheck.checking = 0;
      setBusy(false);
    }
  }
}

export function setupAlarmPane() {
  const input = byId('alarmFile');
  input.addEventListener('change', () => alarmFileChosen(input));
  byId('alarmChoose').addEventListener('click', () => input.click());
  byId('alarmReset').addEventListener('click', () => {
    draft.audio = '';
    draft.name = '';
    showDraft();
  });
  byId('alarmTest').addEventListener('click', () => playAlarmSound(draft.audio, showSoundFallback));
  // The test ignores focus and the five-second gap, and uses the switch as it
  // stands in the dialog.
  byId('btnTestSound').addEventListener('click', () => {
    playNotifySound();
    if (byId('optNotifyDesktop').checked) {
      showToast('VelmoChat', 'Testmeldung').catch((error) => console.warn('Desktop-Meldung fehlgeschlagen:', error));
    }
  });
  for (const id of ['alarmChoose', 'alarmReset', 'alarmTest', 'btnTestSound']) byId(id).disabled = false;
}
