// A shared object that is not an add-on: it exports no process_refs.
extern "C" int wellkit_not_an_addon(int value)
{
	return value + 1;
}
