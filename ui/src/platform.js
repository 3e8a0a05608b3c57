// Runs in the document head, before the first paint.
import { applyPlatform } from './platform-detect.js';

applyPlatform(window, document);
