#include "app/Numexa.h"
#include "platform/Application.h"

int main(int argc, char *argv[])
{
    TApplication application(argc, argv);
    return FMXmain();
}
