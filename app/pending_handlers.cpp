// Handlers whose tasks are not built yet: a click does nothing.
#include "app/form72.h"

namespace kestrel {

void TForm72::Button2Click() {}
void TForm72::Button3Click() {}
void TForm72::Button4Click() {}
void TForm72::Button5Click() {}
void TForm72::Button6Click() {}
void TForm72::Button7Click() {}
void TForm72::Button8Click() {}
void TForm72::Button9Click() {}
void TForm72::Button10Click() {}
void TForm72::Button11Click() {}
void TForm72::Button12Click() {}
void TForm72::Button13Click() {}
void TForm72::Button14Click() {}
void TForm72::Button15Click() {}
void TForm72::Button16Click() {}
void TForm72::Button17Click() {}
void TForm72::Button18Click() {}
void TForm72::Button19Click() {}
void TForm72::Button20Click() {}
void TForm72::Button21Click() {}
void TForm72::Button22Click() {}
void TForm72::Button23Click() {}
void TForm72::Button24Click() {}
void TForm72::Button25Click() {}
void TForm72::ComboBox1Change() {}

}  // namespace kestrel
