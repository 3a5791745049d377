// SPDX-License-Identifier: GPL-3.0-or-later
/* The yardstick for the game's sound: a trivial SDL2 program that plays one
 * steady square-wave tone through the same sound server, with the same
 * format and buffer as the game, for the given number of seconds. Whatever
 * silences its recording has come from the server or the machine, not from
 * a program's timing of its tones.
 * Usage: tone_reference SECONDS */
#include <SDL.h>
#include <stdio.h>
#include <stdlib.h>

static double phase = 0;

static void fill(void* unused, Uint8* stream, int length) {
    (void)unused;
    Sint16* out = (Sint16*)stream;
    for (int i = 0; i < length / 2; ++i) {
        out[i] = phase < 0.5 ? 5000 : -5000;
        phase += 440.0 / 48000.0;
        if (phase >= 1) phase -= 1;
    }
}

int main(int argc, char** argv) {
    const double seconds = argc > 1 ? atof(argv[1]) : 60;
    if (SDL_Init(SDL_INIT_AUDIO) != 0) {
        fprintf(stderr, "tone_reference: %s\n", SDL_GetError());
        return 1;
    }
    SDL_AudioSpec want = {0}, have;
    want.freq = 48000;
    want.format = AUDIO_S16SYS;
    want.channels = 1;
    want.samples = 512;
    want.callback = fill;
    SDL_AudioDeviceID device = SDL_OpenAudioDevice(NULL, 0, &want, &have, 0);
    if (!device) {
        fprintf(stderr, "tone_reference: %s\n", SDL_GetError());
        return 1;
    }
    SDL_PauseAudioDevice(device, 0);
    SDL_Delay((Uint32)(seconds * 1000));
    SDL_CloseAudioDevice(device);
    SDL_Quit();
    return 0;
}
