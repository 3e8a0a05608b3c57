// Fixed values of the chat that several modules share.
import { BUILD } from '../build-settings.js';

export const RADIO_IRC = Object.freeze({ host: BUILD.ircHost, port: 6697, channel: '#garten', ssl: true });
export const SERVER_TAB = '*server*';
export const DEFAULT_CHANNEL = '#garten';
export const MAX_MESSAGES_PER_CHANNEL = 1000;

// Where the community web host keeps the emote pictures; the port is named only
// when it is not the standard one (the loopback test build).
export function communityEmoteFolder(build = BUILD) {
  const port = Number(build.webPort) && Number(build.webPort) !== 443 ? `:${build.webPort}` : '';
  return `https://${build.communityHost}${port}/static/emocache/`;
}
