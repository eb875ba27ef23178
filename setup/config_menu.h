// The configuration menu (main-menu key C) and its editors. Every editor
// changes the working copy of the control record; the menu then writes it
// to qd1.qdx in the save step, or throws the change away while another
// program is busy with the index list.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "setup/config_common.h"

namespace qd::setup {

constexpr int kWordProcessorRows = 14;   // rows 5-18 hold each column

// Free memory in K as the memory screen counts it: a request for 60,000
// paragraphs fails and reports the largest block (paragraphs * 16 / 1024
// + 190); when it succeeds, 512.
uint16_t memory_free_k();
// 16 below 384K, 64 from 512K, else 3 * ((free - 384) / 8) + 16 cut to a multiple of 4.
uint16_t suggested_memory_size(uint16_t free_k);

// The entries of the word-processor screen: "%3d" number, a blank and the
// first 36 characters of each line; an odd count gets one blank entry.
std::vector<std::string> word_processor_entries(std::string_view file_bytes, int& line_count);

// The editors. Those that report a change leave the save to their caller.
void edit_switch(ConfigEnv& env);           // S, with its own save
void edit_display_mode(ConfigEnv& env);     // D, with its own save
bool edit_memory_size(ConfigEnv& env);      // M: true once A stored a size
void edit_word_processor(ConfigEnv& env);   // W
bool edit_colours(ConfigEnv& env);          // V: true when the colours were stored
bool edit_feature(ConfigEnv& env, uint16_t bit);   // L (20h), B (80h)
bool edit_word_wrap(ConfigEnv& env);        // D of the other options menu
// True when at least one action ran.
bool other_options_menu(ConfigEnv& env);

void configuration_menu(ConfigEnv& env);

}  // namespace qd::setup
