// Evaluation parameters: the loaders that copy option values into the evaluation.
#pragma once

// Percentage option v as a weight where 100 % is 256.
int eval_percent_weight(int v);

void eval_load_pawn_options();
void eval_load_material_options();
void psq_build();
void eval_load_options();
void eval_load_contempt();
