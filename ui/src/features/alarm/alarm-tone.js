// The built-in alarm tone: six short beeps alternating between 784 and 1175 Hz,
// each with a 12 ms attack and a linear fall, loud enough to be heard over the
// stream.
export const ALARM_TONE_SECONDS = 1.8;
const BEAT_SECONDS = 0.3;
const ATTACK_SECONDS = 0.012;
const FALL_SECONDS = 0.24;
const LOW_HZ = 784;
const HIGH_HZ = 1175;
const LEVEL = 0.28;

// One mono channel at the given sample rate.
export function alarmToneSamples(sampleRate) {
  const samples = new Float32Array(Math.round(ALARM_TONE_SECONDS * sampleRate));
  for (let i = 0; i < samples.length; i += 1) {
    const t = i / sampleRate;
    const beat = t % BEAT_SECONDS;
    const envelope = Math.min(1, beat / ATTACK_SECONDS) * Math.max(0, 1 - beat / FALL_SECONDS);
    const frequency = Math.floor(t / BEAT_SECONDS) % 2 === 1 ? HIGH_HZ : LOW_HZ;
    samples[i] = Math.sin(2 * Math.PI * frequency * t) * envelope * LEVEL;
  }
  return samples;
}
