// Runs in the document head, before the first paint.
import { applyPlatform } from '../ground/platform-detect.js';

applyPlatform(window, document);
