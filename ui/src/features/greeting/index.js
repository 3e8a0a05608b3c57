// The greeting box, its header button and its opening from the user menu.
export { attachGreetingBox, openGrussboxModal } from './greeting-box.js';
