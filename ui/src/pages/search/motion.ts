// The waiting marks of a search (the spinning status icon, the pulsing search icon) start moving
// only once the wait is long enough to notice. Every animated frame is drawn again, which on a
// busy machine takes time from the search's own reply: a quick answer should cost none.
export const MOTION_AFTER_WAIT = "[animation-delay:400ms]";
