// The chat front end. It starts once the document is parsed and owns the page's
// state for the life of the window.
import { start } from './startup.js';

if (document.readyState === 'loading') document.addEventListener('DOMContentLoaded', start, { once: true });
else start();
