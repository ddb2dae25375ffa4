#include "rates/Datos.h"
double Divisa::recuperaDivisa(int div) { return div == 4 ? PTA : 1.0; }
