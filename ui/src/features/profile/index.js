// The profile card of a user, as the user menu opens it.
export { attachProfileCard, openProfileCard } from './profile-card.js';
