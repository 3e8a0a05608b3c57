// Fixed values of the chat that several modules share.
import { BUILD, webOrigin } from '../ground/build-settings.js';

export const RADIO_IRC = Object.freeze({ host: BUILD.ircHost, port: 6697, channel: '#garten', ssl: true });
export const SERVER_TAB = '*server*';
export const DEFAULT_CHANNEL = '#garten';
export const MAX_MESSAGES_PER_CHANNEL = 1000;

// Where the community web host keeps the emote pictures.
export function communityEmoteFolder(build = BUILD) {
  return `${webOrigin(build.communityHost, build)}/static/emocache/`;
}
