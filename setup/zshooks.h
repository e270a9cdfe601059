// Steps of the start-up that later modules fill: the user interface's
// start and the CD reader. Until they are filled they answer as a setup
// without them does.
#pragma once

// Starts the user interface and shows the first dialog; 0 when it cannot
// start (the program then ends with -1), 1 when it came back normally.
int ui_init(int argc, char** argv);
// Reads the CD description under the CD root: 1 with the product name and
// the media kind (256 characters each), 0 when there is none.
int zs_read_cd_description(char* prodname, char* media);
// Reads the CD index after the product is known.
int zs_read_cdindex();
