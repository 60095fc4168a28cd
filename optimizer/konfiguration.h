// The two configuration files of a run: the problem file conditio.dat and the
// strategy file strateg.dat, read once at start-up from the working directory.
// Every fault ends the program here with its own message.
#pragma once

namespace evolvo {

// Names the error log and prints the banner.
void zeige_Banner();

// Reads conditio.dat into Name_of_the_Game, Limits, Parazahl and Limitzahl.
void lies_Problemdatei();

// Reads strateg.dat into the strategy settings, clamps the population sizes
// and returns the spread of the first parents.
float lies_Strategiedatei();

}  // namespace evolvo
