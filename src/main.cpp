// kestrel: builds the input deck of an abundance analysis from a console
// dialogue. It takes no arguments and no options.
#include "deck/dialogue.h"
#include "deck/program_variables.h"
#include "records/units.h"

int main(int argc, char** argv) {
    kestrel::records::start_record_layer(argc, argv);
    static kestrel::deck::ProgramVariables variables;
    kestrel::deck::run_dialogue(variables);
}
