// The station's stream: qualities, stored choices and the player's options.
import { BUILD, webOrigin } from '../../ground/build-settings.js';

export const QUALITY_KEY = 'velmochat_video_quality';
export const VOLUME_KEY = 'velmochat_volume';
export const DEFAULT_QUALITY = '1080p';
export const DEFAULT_STREAM_VOLUME = 0.1;
export const QUALITIES = Object.freeze(['1080p', '720p', '360p']);

export function streamQualityMap(build = BUILD) {
  return Object.fromEntries(
    QUALITIES.map((q) => [
      q,
      {
        primary: `${webOrigin(build.streamHost, build)}/hls/${q}.m3u8`,
        fallback: `${webOrigin(build.streamFallbackHost, build)}/hls/${q}.m3u8`,
      },
    ]),
  );
}

export function validQuality(value) {
  return QUALITIES.includes(value) ? value : DEFAULT_QUALITY;
}

// A stored volume above 0, else the default.
export function storedVolume(text) {
  const value = Number.parseFloat(text);
  return Number.isFinite(value) && value > 0 ? Math.min(1, value) : DEFAULT_STREAM_VOLUME;
}

// WebKitGTK appends segments more slowly than other engines: it gets a longer
// distance to the live edge and more buffer.
export function isLinuxWebView(platform = globalThis.__VELMO_PLATFORM__, userAgent = globalThis.navigator?.userAgent) {
  if (platform) return platform === 'linux';
  return /Linux/.test(userAgent ?? '') && !/Android/i.test(userAgent ?? '');
}

export function playerOptions(linux = isLinuxWebView()) {
  return {
    autoStartLoad: true,
    startPosition: -1,
    capLevelToPlayerSize: false,
    liveSyncDurationCount: linux ? 3 : 2,
    liveMaxLatencyDurationCount: linux ? 8 : 5,
    maxLiveSyncPlaybackRate: linux ? 1 : 1.08,
    liveSyncOnStallIncrease: 1,
    startFragPrefetch: true,
    maxBufferLength: linux ? 20 : 10,
    maxMaxBufferLength: linux ? 40 : 20,
    maxBufferHole: linux ? 0.5 : 0.1,
    nudgeMaxRetry: linux ? 10 : 3,
    backBufferLength: linux ? 6 : 10,
  };
}

export const NETWORK_RETRY_LIMIT = 6;
export const MEDIA_RETRY_LIMIT = 3;
export const HEALTHY_RESET_MS = 30000;

// The wait before retry number n: doubling from one second up to 30 seconds
// while within the limit, then a minute each; the player never gives up.
export function retryDelay(n, limit) {
  return n <= limit ? Math.min(1000 * 2 ** (n - 1), 30000) : 60000;
}

// One wheel notch: 1 %, with Shift 5 %, kept within 1 % and 100 %.
export function wheelVolume(current, deltaY, shift) {
  const step = (shift ? 0.05 : 0.01) * (deltaY < 0 ? 1 : -1);
  return Math.min(1, Math.max(0.01, Math.round((current + step) * 100) / 100));
}
