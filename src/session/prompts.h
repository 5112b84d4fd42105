// Every text kestrel shows: prompt records of 3 blank columns and a fixed
// text, left without a line end so that the answer is typed on the same
// line.
#pragma once

#include <string_view>

#include "records/layout.h"

namespace kestrel::session {

// The questions of the dialogue, one a prompt.
enum class Question {
    star_name,
    vtur,
    velocity_count,
    velocities,
    saved_lines,
    prof,
    aver,
    curv,
    curv_parameters,
    line,
    end_of_data,
    stop,
    wavelength,
    equivalent_width,
    code,
    model_name,
};

// A question as its prompt names it, for the words that tell of an answer.
constexpr std::string_view question_name(Question question) {
    switch (question) {
        case Question::star_name: return "star name";
        case Question::vtur: return "VTUR(bulence)?";
        case Question::velocity_count: return "Number N of the microturb. velocities";
        case Question::velocities: return "the values of the N microturb. velocities";
        case Question::saved_lines: return "Is some line file already existing?";
        case Question::prof: return "PROF(ile)?";
        case Question::aver: return "AVER(age)?";
        case Question::curv: return "CURV(e)?";
        case Question::curv_parameters: return "nablog,minlog,dablog";
        case Question::line: return "LINE ?";
        case Question::end_of_data: return "end of data for the lines?";
        case Question::stop: return "stop ?";
        case Question::wavelength: return "wavelength";
        case Question::equivalent_width: return "equivalent width";
        case Question::code: return "code";
        case Question::model_name: return "the name of the model file";
    }
    return "";
}

}  // namespace kestrel::session

namespace kestrel::session::prompts {

using namespace records;

inline constexpr auto star_name = layout(blank(3), literal("star name  "), no_line_end);
inline constexpr auto vtur =
    layout(blank(3), literal("VTUR(bulence)? (yes=1/no=0)  "), no_line_end);
inline constexpr auto velocity_count =
    layout(blank(3), literal("Number N of the microturb. velocities (NMAX=3):  "), no_line_end);
inline constexpr auto velocities =
    layout(blank(3), literal("Type the values of the N microturb. velocities "), no_line_end);
inline constexpr auto saved_lines =
    layout(blank(3), literal("Is some line file already existing?(yes=1/no=0) "), no_line_end);
inline constexpr auto prof = layout(blank(3), literal("PROF(ile)? (yes=1/no=0)   "), no_line_end);
inline constexpr auto aver = layout(blank(3), literal("AVER(age)? (yes=1/no=0)  "), no_line_end);
inline constexpr auto curv = layout(blank(3), literal("CURV(e)? (yes=1/no=0)   "), no_line_end);
// The one prompt with a line end inside: the parameters are typed on the
// next line (its second record is only blank columns, so it writes nothing).
inline constexpr auto curv_parameters =
    layout(blank(3), literal("type nablog,minlog,dablog"), record_break, blank(3), no_line_end);
inline constexpr auto line = layout(blank(3), literal("LINE ? (yes=1/no=0)   "), no_line_end);
inline constexpr auto end_of_data =
    layout(blank(3), literal("end of data for the lines? (yes=1/no=0)  "), no_line_end);
inline constexpr auto stop = layout(blank(3), literal("stop ? (yes=1/no=0)  "), no_line_end);

// The line entry.
inline constexpr auto wavelength =
    layout(blank(3), literal("wavelength (in Nm: es. 4000A=400.0 Nm):  "), no_line_end);
inline constexpr auto equivalent_width =
    layout(blank(3), literal("equivalent width (in Pm: es. 200 mA=20.0 Pm):  "), no_line_end);
inline constexpr auto code = layout(blank(3), literal("code   "), no_line_end);

// The model copy: three empty records first.
inline constexpr auto model_file = layout(record_break, record_break, record_break, blank(3),
                                          literal("type the name of the model file "), no_line_end);

}  // namespace kestrel::session::prompts
