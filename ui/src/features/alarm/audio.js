// The page's sounds, made with the web audio interface: the short chime of
// background notifications and the alarm (the built-in tone or an own MP3).
// Engines only let audio start after a user gesture, so every pointer press and
// key press primes the one audio context.
import { alarmToneSamples } from './alarm-tone.js';

export const ALARM_AUDIO_PREFIX = 'data:audio/mpeg;base64,';
// 5 MB of MP3 as base64 is just under 7 MB of text.
export const MAX_ALARM_AUDIO_CHARS = 7 * 1024 * 1024;
export const MAX_ALARM_SECONDS = 15;
const OWN_ALARM_GAIN = 0.65;

// The one audio context, the built-in tone made for its rate, the count of
// alarms asked for (a newer one wins) and the alarm sounding now.
const sound = {
  context: null,
  builtInTone: null,
  plays: 0,
  playing: null,
};
// The audio context, created on first need; null where the engine has none or
// refuses one, and then every sound stays off.
export function primeAudio() {
  if (!sound.context) {
    const AudioContextType = globalThis.AudioContext ?? globalThis.webkitAudioContext;
    if (!AudioContextType) return null;
    try {
      sound.context = new AudioContextType();
    } catch {
      return null;
    }
  }
  if (sound.context.state === 'suspended') sound.context.resume().catch(() => {});
  return sound.context;
}

export function installAudioPriming(target) {
  for (const type of ['pointerdown', 'keydown']) {
    target.addEventListener(type, primeAudio, { passive: true, capture: true });
  }
}

function chimeTone(ctx, frequency, at) {
  const oscillator = ctx.createOscillator();
  const gain = ctx.createGain();
  oscillator.type = 'sine';
  oscillator.frequency.value = frequency;
  gain.gain.setValueAtTime(0.0001, at);
  gain.gain.exponentialRampToValueAtTime(0.12, at + 0.02);
  gain.gain.exponentialRampToValueAtTime(0.0001, at + 0.2);
  oscillator.connect(gain).connect(ctx.destination);
  oscillator.start(at);
  oscillator.stop(at + 0.22);
}

// Two rising sine tones, 0.14 s apart.
export function playNotifySound() {
  const ctx = primeAudio();
  if (!ctx) return;
  try {
    const first = ctx.currentTime + 0.02;
    chimeTone(ctx, 880, first);
    chimeTone(ctx, 1320, first + 0.14);
  } catch (error) {
    console.warn('Hinweiston:', error);
  }
}

// Decodes audio bytes; the engine's error, or a German text when it gives none.
export async function decodeAudioBytes(ctx, bytes) {
  try {
    return await ctx.decodeAudioData(bytes);
  } catch (error) {
    throw new Error(error?.message || 'Die MP3 konnte nicht gelesen werden.');
  }
}

function dataUrlBytes(data) {
  if (typeof data !== 'string' || !data.startsWith(ALARM_AUDIO_PREFIX) || data.length > MAX_ALARM_AUDIO_CHARS) {
    throw new Error('Ungültige MP3');
  }
  const text = atob(data.slice(ALARM_AUDIO_PREFIX.length));
  const bytes = new Uint8Array(text.length);
  for (let i = 0; i < text.length; i += 1) bytes[i] = text.charCodeAt(i);
  return bytes.buffer;
}

function toneBuffer(ctx) {
  if (sound.builtInTone?.sampleRate !== ctx.sampleRate) {
    const samples = alarmToneSamples(ctx.sampleRate);
    sound.builtInTone = ctx.createBuffer(1, samples.length, ctx.sampleRate);
    sound.builtInTone.copyToChannel(samples, 0);
  }
  return sound.builtInTone;
}

function stopPlaying() {
  try {
    sound.playing?.stop();
  } catch {
    // It had ended already.
  }
  sound.playing = null;
}

function start(ctx, buffer, level, seconds) {
  const source = ctx.createBufferSource();
  source.buffer = buffer;
  const gain = ctx.createGain();
  gain.gain.value = level;
  source.connect(gain).connect(ctx.destination);
  source.onended = () => {
    if (sound.playing === source) sound.playing = null;
  };
  sound.playing = source;
  source.start();
  source.stop(ctx.currentTime + seconds);
}

// Plays an own MP3 (a data URL) or, without one, the built-in tone. A newer
// alarm stops an older one, also one whose MP3 is still being decoded.
// `fallback` is told when the own sound could not be played and the built-in
// tone is used instead.
export async function playAlarmSound(data, fallback = () => {}) {
  const ctx = primeAudio();
  if (!ctx) return;
  const play = ++sound.plays;
  stopPlaying();
  if (data) {
    try {
      const buffer = await decodeAudioBytes(ctx, dataUrlBytes(data));
      if (play !== sound.plays) return;
      start(ctx, buffer, OWN_ALARM_GAIN, Math.min(buffer.duration, MAX_ALARM_SECONDS));
      return;
    } catch (error) {
      console.warn('Alarmton:', error?.message ?? error);
      fallback();
      if (play !== sound.plays) return;
    }
  }
  try {
    const tone = toneBuffer(ctx);
    start(ctx, tone, 1, tone.duration);
  } catch (error) {
    console.warn('Alarmton:', error);
  }
}
