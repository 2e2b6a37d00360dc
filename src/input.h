/*
 * input.h: the keyboard. The snapshot of the game keys taken once per frame
 * of the play loop, and the held-key tests that the menus share.
 */
#ifndef INPUT_H_INCLUDED
#define INPUT_H_INCLUDED

/* Opens the quit prompt if Escape is held, then copies the state of Left,
 * Right, Down, J and K into the key snapshots. */
void input_update();

/* Held-key tests: nonzero while the key is held. The numeric keypad's
 * arrows and Enter count as the arrow keys and Enter. */
int up_held();
int down_held();
int left_held();
int right_held();
int enter_held();
int escape_held();

/* Waits for one key press and returns it as readkey does: key code in the
 * bits from 8 up, character in the low 8 bits. Sleeps between polls. */
int wait_for_key();

/* Waits, sleeping between polls, until Escape or Enter is held; with
 * main_enter_only, the keypad's Enter does not count. */
void wait_for_escape_or_enter(int main_enter_only);

#endif
